target_sources(plotwyn-platform PRIVATE
  station/ErrorReports.cpp
  station/ErrorReports.h
  station/Station.cpp
  station/Station.h
)
