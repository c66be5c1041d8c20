; A silent 32-bit NSIS program (the package's own kind) that does nothing but end with exit code 32: the
; tests start it to learn whether this machine runs 32-bit programs at all. Where it cannot, Wine may still
; report such a program as started and then ended with 0.
Unicode true
Target x86-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${SAIDA}"

Section
  SetErrorLevel 32
SectionEnd
