#pragma once
#include <string>

// How a booth or booth-hall joins the hall's MQTT broker.
struct MqttOptions {
    std::string url;  // mqtt://HOST:PORT or mqtts://HOST:PORT; empty: no hall
    std::string caFile;
    std::string user;
    std::string passwordFile;
    std::string prefix = "booth";  // of every topic

    bool operator==(const MqttOptions&) const = default;
};
