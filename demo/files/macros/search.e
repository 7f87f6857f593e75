; search.e - searching and replacing.

defproc search_dialog
  dialog 'Find' find_text options
  if find_text <> '' then
    call search_forward(find_text, options)
  endif
enddef

defproc search_again
  call search_forward(last_find, last_options)
enddef

defproc search_forward(text, options)
  last_find = text
  last_options = options
  if not locate(text, options) then
    sayit 'Not found: ' text
  endif
enddef

defproc replace_all(old, new)
  top
  count = 0
  while locate(old, 'e')
    change old new
    count = count + 1
  endwhile
  sayit count ' changes'
enddef
