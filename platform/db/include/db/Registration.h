// The data layer's classes for stored layouts: the client dataset, its
// integer field, the provider and the data source, with their stored
// properties, in the class registry (rtl/Classes.h).
#pragma once

// Registers every class of the data layer that a stored layout may name.
// Called by whoever first needs them (the layout loader); calling it again
// changes nothing.
void RegisterDbClasses();
