target_sources(plotwyn-core PRIVATE
  bell/TCheckThread.cpp
  bell/TCheckThread.h
  bell/Tone.cpp
  bell/Tone.h
)
target_sources(plotwyn-platform PRIVATE
  bell/AlsaTone.cpp
  bell/AlsaTone.h
)
target_link_libraries(plotwyn-platform PUBLIC ALSA::ALSA)
