#pragma once

class ChildRegistry;

// Registers the material manager's factory with the values it needs of the main window: default
// size, title font, the materials chart's plot layout values and the CSV hand-over; installs the
// fitting copy's progress hook that the window's progress bar shows.
void registerMaterialManagerWindow(ChildRegistry& registry);
