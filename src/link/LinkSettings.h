#pragma once

#include "common/SettingsFile.h"

#include <string>

// The item link's settings in the settings file, with their defaults for slots left empty.

// The shared key companion-server clients present before writing; empty means no client over
// TCP may write.
std::string companionAccessKey(const SettingsFile& settings);
// Whether a key is the one the settings file ships with: every installation has it, so it must
// not open TCP writes.
bool isShippedCompanionAccessKey(const std::string& key);
// The rule a key of the plant's own follows: 12 to 64 characters, each a letter A-Z or a-z, a
// digit or one of "-", "_" and ".", and not the shipped key. Empty when the key follows it, else
// the message that says what is wrong.
std::string companionAccessKeyProblem(const std::string& key);
// The address the companion server listens on over TCP; "127.0.0.1" when none is configured.
std::string companionListenAddress(const SettingsFile& settings);
// The controller's network address for the network check; "127.0.0.1" when none is configured.
std::string controllerAddress(const SettingsFile& settings);
