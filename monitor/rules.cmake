# Event expressions, macros, command lines, hexadecimal command data and the
# tray icon's look: no platform call, so they build natively too.
add_library(monitor_rules STATIC ${CMAKE_CURRENT_LIST_DIR}/UPS_Rules.cpp ${CMAKE_CURRENT_LIST_DIR}/UPS_Tray.cpp)
target_include_directories(monitor_rules PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(monitor_rules PUBLIC upsshared_pure)

if(NOT UPS_NATIVE_PURE)
  # The user's regional settings from Windows.
  add_library(monitor_rules_win STATIC ${CMAKE_CURRENT_LIST_DIR}/UPS_RulesWin.cpp)
  target_link_libraries(monitor_rules_win PUBLIC monitor_rules)
endif()
