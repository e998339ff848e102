# zita-convolver ships no pkg-config file.
target_link_libraries(${name} PRIVATE zita-convolver)
