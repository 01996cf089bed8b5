# The rig folder: the simulator, the stand-in libraries and the programs that
# run against them sit together in bin/sim, away from the other programs,
# because Wine takes an "HID.dll" found beside a program even without an
# override.  Include this file from any test folder that uses the rig.
set(UPSSIM_DIR ${CMAKE_BINARY_DIR}/bin/sim)
# The overrides that make a program in the rig folder load the stand-ins.
set(UPSSIM_OVERRIDES "WINEDLLOVERRIDES=setupapi,hid=n\\;mscoree,mshtml=")

# upssim_test(<ups_test name>): the test program is built into the rig folder
# and runs with the stand-ins in place of the platform's libraries.
function(upssim_test name)
  if(TARGET ${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${UPSSIM_DIR})
    add_dependencies(${name} upssim_rig)
    target_link_libraries(${name} PRIVATE upssim_control)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${UPSSIM_OVERRIDES}")
  endif()
endfunction()

# upssim_copy_program(<target>): a copy of a program (Pulvik, Ravek) in the rig
# folder after each build, for end-to-end runs against the simulated bridge.
# Callable from any folder: the copy is the target <target>_upssim, which a
# test that runs the copy depends on.
function(upssim_copy_program target)
  if(NOT TARGET ${target}_upssim)
    add_custom_target(${target}_upssim ALL
      COMMAND ${CMAKE_COMMAND} -E make_directory ${UPSSIM_DIR}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${UPSSIM_DIR}/)
    add_dependencies(${target}_upssim ${target})
  endif()
endfunction()
