# Installs booth.service in the systemd user unit folder of the install prefix, with ExecStart
# taken from the prefix; run at install time, so that `cmake --install --prefix DIR` (and
# DESTDIR) are honoured. The folder is the one `systemd-analyze --user unit-paths` lists under
# the prefix (lib/systemd/user before share/systemd/user: ~/.local has only the latter);
# lib/systemd/user when systemd lists none there. Expects BOOTH_UNIT_TEMPLATE, and
# BOOTH_UNIT_STAGING: a folder of the build's where the unit is written before it is installed
# (never the folder the install runs in).
cmake_policy(VERSION 3.22)
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(listed "")
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(SYSTEMD_ANALYZE)
  execute_process(COMMAND "${SYSTEMD_ANALYZE}" --user unit-paths OUTPUT_VARIABLE listed ERROR_QUIET)
  string(REPLACE "\n" ";" listed "${listed}")
endif()
set(unit_dir "${prefix}/lib/systemd/user")
if(NOT "${prefix}/lib/systemd/user" IN_LIST listed AND "${prefix}/share/systemd/user" IN_LIST listed)
  set(unit_dir "${prefix}/share/systemd/user")
elseif(NOT "${prefix}/lib/systemd/user" IN_LIST listed)
  message(STATUS "systemd lists no user unit folder under ${prefix}; booth.service goes to ${unit_dir}")
endif()
set(BOOTH_BINDIR "${prefix}/bin")
set(staged "${BOOTH_UNIT_STAGING}/booth.service")
configure_file("${BOOTH_UNIT_TEMPLATE}" "${staged}" @ONLY)
file(INSTALL DESTINATION "${unit_dir}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${staged}")
