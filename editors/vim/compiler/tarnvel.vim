" Compiler plugin: `:compiler tarnvel` then `:make` runs tarnvel-check on the
" current file and fills the quickfix list from its diagnostics. Lines of the
" form FILE:LINE:COLUMN: error|warning|note: MESSAGE [rule] are read; the
" source line and the caret below each are left out.
if exists('current_compiler')
  finish
endif
let current_compiler = 'tarnvel'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

CompilerSet makeprg=tarnvel-check\ --color=never\ %:S
CompilerSet errorformat=%f:%l:%c:\ %trror:\ %m,
      \%f:%l:%c:\ %tarning:\ %m,
      \%f:%l:%c:\ %tote:\ %m,
      \%-G%.%#
