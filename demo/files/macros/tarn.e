; tarn.e - the start-up macro of Tarnwell: loads the key bindings, the search commands and the
; user's own changes, then opens the files named on the command line.

include "keys.e"
include "search.e"
include "tusrmods.e"

defmain
  set tabs 8
  set margins 1 78 1
  load_keys tarn_keys
  if arg(1) = '' then
    edit 'untitled'
  else
    for i = 1 to argc()
      edit arg(i)
    endfor
  endif
  call user_start
enddef

; Shown in the status line while a file loads.
defproc loading_message(name)
  sayit 'Loading ' name '...'
enddef
