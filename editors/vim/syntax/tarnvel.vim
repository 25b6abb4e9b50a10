" Vim syntax file for tarnvel briefing sources (MISSION.B).
if exists('b:current_syntax')
  finish
endif

syntax case match

" A line without a letter, digit, colon or underscore is skipped (outside
" tags and texts): it serves as a comment.
syntax match tarnvelSkipped /^[^A-Za-z0-9:_]*$/

syntax match tarnvelSection /^\s*:[A-Za-z_]\+\s*$/
syntax match tarnvelNumber /-\?\d\+/
syntax match tarnvelKey /^\s*[a-z_][a-z0-9_]*\ze\s*=/
syntax match tarnvelCommand /^\s*\(clear_text\|clear_tags\|clear_ids\|end_cmds\|header\|center\|a_tag\|b_tag\|c_tag\|d_tag\|main\|zoom\|a_id\|b_id\|c_id\|d_id\)\ze\s*=/
syntax match tarnvelValueLine /^\s*\(name\|cargo\)\s*=.*$/ contains=tarnvelKey,tarnvelValue
syntax match tarnvelValue /=\zs.*$/ contained
syntax match tarnvelTypeLine /^\s*type\s*=.*$/ contains=tarnvelKey,tarnvelType,tarnvelValue
syntax match tarnvelType /=\zs\(tie interceptor\|star destroyer\|tie advanced\|tie fighter\|tie bomber\|death star\|transport\|container\|freighter\|asteroid1\|asteroid2\|asteroid3\|asteroid4\|asteroid5\|asteroid6\|asteroid7\|asteroid8\|corvette\|comm sat\|nav buoy\|planet10\|planet11\|planet12\|planet13\|planet14\|\(Blank\)\|gunboat\|shuttle\|cruiser\|frigate\|UNKNOWN\|planet1\|planet2\|planet3\|planet4\|planet5\|planet6\|planet7\|planet8\|planet9\|xwing\|ywing\|awing\|mine1\|mine2\|mine3\|mine4\|probe\|tug\)$/ contained
syntax match tarnvelConstant /=\s*\zs\(default\|friend\|foe\|space\|surface\)\ze\s*$/

" Tags and texts are taken as written.
syntax region tarnvelTags matchgroup=tarnvelSection start=/^\s*:tag_data\s*$/ end=/^\s*:etag_data\s*$/ contains=tarnvelTag
syntax match tarnvelTag /^tag=.*$/ contained contains=tarnvelTagKey
syntax match tarnvelTagKey /^tag\ze=/ contained
" In a text section every ^ switches the highlight on or off, and the
" character right after it (a ^ or the line end too) is taken as it stands.
" The highlight runs on over line ends and into the next text until the next
" ^, as the game shows it. The text keyword is a keyword, highlighted or not.
syntax region tarnvelTexts matchgroup=tarnvelSection start=/^\s*:text_data\s*$/ end=/^\s*:etext_data\s*$/ keepend contains=tarnvelTextKeyword,tarnvelHighlight,tarnvelLiteral
syntax region tarnvelHighlight matchgroup=tarnvelCaret start=/\^/ skip=/\%(\^\@<!\^\)\@<=\_./ end=/\^/ contained contains=tarnvelTextKeyword
syntax match tarnvelLiteral /\%(\^\@<!\^\)\@<=\_./ contained
syntax match tarnvelTextKeyword /^\s*text\s*$/ contained

highlight default link tarnvelSkipped Comment
highlight default link tarnvelSection Statement
highlight default link tarnvelNumber Number
highlight default link tarnvelKey Identifier
highlight default link tarnvelTagKey Identifier
highlight default link tarnvelCommand Function
highlight default link tarnvelValue String
highlight default link tarnvelType Type
highlight default link tarnvelConstant Constant
highlight default link tarnvelTag String
highlight default link tarnvelTextKeyword Keyword
highlight default link tarnvelTexts String
highlight default link tarnvelLiteral String
highlight default link tarnvelCaret SpecialChar
highlight default link tarnvelHighlight Underlined

" Text sections hold highlights over many lines: read from the top.
syntax sync fromstart

let b:current_syntax = 'tarnvel'
