" Run by run.sh: reads tarnvel-check output with the compiler plugin's
" errorformat and detects the file type of a briefing source; writes what
" it found to the file named by g:out.
filetype on
compiler tarnvel
execute 'cgetfile ' . fnameescape(g:diagnostics)
let s:lines = []
for s:entry in getqflist()
  if s:entry.valid
    call add(s:lines, printf('%s:%d:%d:%s:%s', bufname(s:entry.bufnr), s:entry.lnum, s:entry.col, s:entry.type, s:entry.text))
  endif
endfor
execute 'edit ' . fnameescape(g:source)
call add(s:lines, 'filetype=' . &filetype)
syntax on
call add(s:lines, 'syntax=' . (exists('b:current_syntax') ? b:current_syntax : ''))
call writefile(s:lines, g:out)
qall!
