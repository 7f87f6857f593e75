; tusrmods.e - your own changes to Tarnwell. Installing a new version keeps this file as it is.
; Bind keys again here, or add procedures; user_start runs after the editor has started.

defproc user_start
  ; sayit 'Good morning.'
enddef
