" Briefing sources: MISSION.B and the like. A lower-case .b file is taken as
" one when its first non-blank line is a section keyword.
autocmd BufRead,BufNewFile *.B setfiletype tarnvel
autocmd BufRead,BufNewFile *.b
      \ if getline(nextnonblank(1)) =~# '^\s*:\(setup\|object_data\|briefing_setup\|page_data\|tag_data\|text_data\|dump_data\)\s*$' |
      \   setfiletype tarnvel |
      \ endif
