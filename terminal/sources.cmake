target_sources(plotwyn-core PRIVATE
  terminal/CharMap.cpp
  terminal/ScreenFont.cpp
  terminal/ScreenFont.h
  terminal/TextLayer.cpp
  terminal/GlyphRender.cpp
  terminal/Screen.cpp
  terminal/EscInterpreter.cpp
  terminal/Terminal.cpp
  terminal/SavedPicture.cpp
  terminal/TextFind.cpp
  terminal/TextFind.h
)
