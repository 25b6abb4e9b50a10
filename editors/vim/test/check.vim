" Run by run.sh: opens a briefing source as a user would (file type, its
" plugin and syntax on), reads tarnvel-check output with the errorformat the
" file type plugin set, and draws the syntax of the text section of a
" highlight fixture; writes what it found to the file named by g:out.
filetype plugin on
syntax on
execute 'edit ' . fnameescape(g:source)
let s:lines = []
call add(s:lines, 'filetype=' . &filetype)
call add(s:lines, 'syntax=' . (exists('b:current_syntax') ? b:current_syntax : ''))
call add(s:lines, 'compiler=' . get(b:, 'current_compiler', ''))
call add(s:lines, 'makeprg=' . &l:makeprg)
execute 'cgetfile ' . fnameescape(g:diagnostics)
for s:entry in getqflist()
  if s:entry.valid
    call add(s:lines, printf('%s:%d:%d:%s:%s', bufname(s:entry.bufnr), s:entry.lnum, s:entry.col, s:entry.type, s:entry.text))
  endif
endfor

" One character per character of each line between :text_data and
" :etext_data: K the text keyword, ^ a caret that switches the highlight,
" H a highlighted character, . a plain one.
let s:marks = {'tarnvelTextKeyword': 'K', 'tarnvelCaret': '^', 'tarnvelHighlight': 'H',
      \ 'tarnvelTexts': '.', 'tarnvelLiteral': '.'}
execute 'edit ' . fnameescape(g:highlight)
let s:first = search('^:text_data$', 'nw') + 1
let s:last = search('^:etext_data$', 'nw') - 1
for s:number in range(s:first, s:last)
  let s:drawn = ''
  for s:column in range(1, col([s:number, '$']) - 1)
    let s:drawn .= get(s:marks, synIDattr(synID(s:number, s:column, 0), 'name'), '?')
  endfor
  call add(s:lines, s:drawn)
endfor
call writefile(s:lines, g:out)
qall!
