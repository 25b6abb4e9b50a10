" File type plugin for briefing sources: `:make` checks the file with
" tarnvel-check through the tarnvel compiler plugin, without `:compiler
" tarnvel` first.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

compiler tarnvel

let b:undo_ftplugin = 'setlocal makeprg< errorformat<'
