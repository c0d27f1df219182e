# Writes the D-Bus interface's introspection XML into a C++ source as a raw string literal
# (cmake -P). In: INTERFACE (the XML), OUT (the source to write).
file(READ "${INTERFACE}" interface)
if(interface MATCHES "\\)xml\"")
  message(FATAL_ERROR "${INTERFACE} holds the literal's end )xml\"")
endif()
set(body "// Written by EmbedInterface.cmake from remote/dbus/org.boothshow.Booth1.xml; not to be edited.\n")
string(APPEND body "#include \"remote/dbus/InterfaceXml.h\"\n\nnamespace {\n\n")
string(APPEND body "constexpr char kInterface[] = R\"xml(${interface})xml\";\n\n}  // namespace\n\n")
string(APPEND body "std::string_view ControlDBusInterfaceXml() { return {kInterface, sizeof kInterface - 1}; }\n")
file(WRITE "${OUT}.tmp" "${body}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
