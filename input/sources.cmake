target_sources(plotwyn-core PRIVATE
  input/CommandMenu.cpp
  input/CommandMenu.h
  input/HotKeyTexts.cpp
  input/HotKeyTexts.h
  input/HotKeys.cpp
  input/HotKeys.h
  input/InputHost.h
  input/Keyboard.cpp
  input/Keyboard.h
  input/Mouse.cpp
  input/Mouse.h
)
