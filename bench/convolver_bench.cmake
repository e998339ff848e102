# zita-convolver ships no pkg-config file. Its single-thread driver is the one
# file that sees the library's private members.
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/zita/Zita_single_thread.cpp)
target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/zita)
target_link_libraries(${name} PRIVATE zita-convolver)
