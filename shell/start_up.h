// Start-up: the banner, the start values of every table, the start-up
// script and the first screen.
#pragma once

namespace fich {

struct Session;

// Shows the banner, waits for a key, gives every table its start values,
// reads the start-up script and draws the Files line and the window.
void StartUp(Session& s);

// Gives every subsystem's state its start values (menus and attributes
// included). The printer ports are left alone: a print job initialises
// its port when it starts.
void InitialiseState(Session& s);

// Reads the first 80 bytes of AUTOFICH into the start-up script; a missing
// file leaves it off silently, an empty one is reported.
void ReadStartupScript(Session& s);

// The customisation hooks; a standard build leaves them empty.
void StartUpHook(Session& s);
void BannerHook(Session& s);
void CommandHook(Session& s);

}  // namespace fich
