target_sources(plotwyn-core PRIVATE
  transfer/LogWriter.cpp
  transfer/LogWriter.h
  transfer/Paste.cpp
  transfer/Paste.h
  transfer/RawCapture.cpp
  transfer/RawCapture.h
  transfer/TextPrep.cpp
  transfer/TextPrep.h
  transfer/Xmodem.cpp
  transfer/Xmodem.h
)
