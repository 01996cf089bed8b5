# The gauges: the layout and number patterns build natively too; the painted
# controls are Windows-only.
add_library(panel_metters_pure STATIC ${CMAKE_CURRENT_LIST_DIR}/MettersLayout.cpp)
target_include_directories(panel_metters_pure PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(panel_metters_pure PUBLIC upsshared_pure)

if(NOT UPS_NATIVE_PURE)
  add_library(panel_metters STATIC ${CMAKE_CURRENT_LIST_DIR}/Metters.cpp)
  target_link_libraries(panel_metters PUBLIC panel_metters_pure pvgraphics)
endif()
