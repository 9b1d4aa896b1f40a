# Golden screens: each tests/golden/NAME.bin is replayed, through the receive pump and a byte
# at a time, and its dumps compared with NAME.txt and NAME.attrs.
file(GLOB goldenInputs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/golden/*.bin)
foreach(input ${goldenInputs})
  get_filename_component(name ${input} NAME_WE)
  foreach(feed pump bytewise)
    set(test golden.${name})
    if(feed STREQUAL "bytewise")
      set(test golden.${name}.bytewise)
    endif()
    add_test(NAME ${test}
             COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:plotwyn64-replay> -DINPUT=${input}
                     -DOUT_DIR=${CMAKE_CURRENT_BINARY_DIR}/golden-out -DFEED=${feed}
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/GoldenScreen.cmake)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
endforeach()

# A bad speed or line setting on the terminal's command line: one line, status 2, no window.
add_test(NAME command_line.bad_arguments
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tools/BadArguments.sh $<TARGET_FILE:plotwyn64>)
