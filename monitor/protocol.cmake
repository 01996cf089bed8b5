# The byte side of the UPS command exchange: no platform call, so it builds
# natively too.
add_library(monitor_protocol STATIC ${CMAKE_CURRENT_LIST_DIR}/UPS_Protocol.cpp)
target_include_directories(monitor_protocol PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(monitor_protocol PUBLIC upsshared_pure)

if(NOT UPS_NATIVE_PURE)
  # The exchange itself belongs to the monitor object.
  target_sources(monitor_obj PRIVATE ${CMAKE_CURRENT_LIST_DIR}/UPS_ObjProtocol.cpp)
  target_link_libraries(monitor_obj PUBLIC monitor_protocol)
endif()
