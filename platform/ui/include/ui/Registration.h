// The ui layer's classes for stored layouts: the window, the control base
// and its font, the edit box, the button, the data-aware grid and the
// navigator, with their stored properties, in the class registry
// (rtl/Classes.h).
#pragma once

// Registers every class of the ui layer that a stored layout may name.
// Called by whoever first needs them (the layout loader, which registers
// the data layer's too); calling it again changes nothing.
void RegisterUiClasses();
