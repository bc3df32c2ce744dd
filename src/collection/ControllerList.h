#pragma once
#include <array>
#include <string>
#include <vector>

#include "config/IniFile.h"
#include "config/Settings.h"
#include "collection/ArchiveStore.h"

// The list of controllers a collection calls in turn: one section per controller, the
// section's name being the controller's name. A section holds the keys of the configuration's
// "Parametr" section (port, line, speed, network number, protocol, modem and its number,
// switch channel, CAN-BUS) and, of its own:
//   Ports     what the section's port opens (a device, tcp://HOST:PORT, rfc2217://HOST:PORT,
//             sim); missing: the work folder's own "Ports" entry of that port
//   Identity  the controller's serial number or network identity; missing: its network
//             number, so two same-named controllers of one store stay apart
//   Hourly, Daily, Monthly, Interval
//             the archive numbers to collect of each kind: "all" (the default: every
//             archive the descriptors describe), "none", or numbers and ranges "0,2,5-9"

namespace kv {

// Which archives of one kind are wanted.
struct ArchiveChoice {
    bool all = true;
    std::vector<int> numbers;   // when not all; empty: none
    bool wants(int archive) const;
};

// Parses "all", "none" or "0,2,5-9" (blanks allowed, numbers 0..63); false on anything else.
bool parseArchiveChoice(const std::string& text, ArchiveChoice& out);

struct ListedController {
    std::string section;               // the section's name: the controller's name
    bool hasIdentity = false;
    std::string identity;
    bool hasPorts = false;
    std::string ports;
    std::array<ArchiveChoice, 4> archives;   // by StoredKind - 1
};

struct ControllerList {
    IniFile ini;   // the Parametr keys are read from here per controller
    std::vector<ListedController> controllers;
};

// Reads the list; a missing file, a list without sections, or a malformed key refuses the
// whole list (`error` says which section and key) before any line is touched.
bool loadControllerList(const std::string& path, ControllerList& out, std::string& error);

// The settings a listed controller is called with: the keys of its section over `s`, and the
// port's device when the section names its own.
void applyListedSettings(const ControllerList& list, const ListedController& c, ChannelSettings& s);

// A folder name for the controller's own files: the name with the characters a file name
// cannot hold replaced, never "", "." or "..".
std::string controllerFolderName(const std::string& name);

} // namespace kv
