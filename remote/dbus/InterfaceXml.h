#pragma once
#include <string_view>

// The D-Bus interface org.boothshow.Booth1 as introspection XML, built into the program from
// org.boothshow.Booth1.xml: what the object tells, and the file installed under
// share/dbus-1/interfaces/.
std::string_view ControlDBusInterfaceXml();
