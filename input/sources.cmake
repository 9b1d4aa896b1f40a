target_sources(plotwyn-core PRIVATE
  input/Keyboard.cpp
  input/Keyboard.h
)
