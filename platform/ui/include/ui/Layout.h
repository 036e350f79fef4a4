// The loader of a window's stored layout: a JSON document (its grammar at
// the top of Layout.cpp) that names the window's components by class, with
// their properties, references and events. The classes a layout may name,
// with the properties each takes, are those the ui and data layers register
// (ui/Registration.h, db/Registration.h), which the loader has them do at
// its first load: the standard and data-aware controls, the data sources,
// the client datasets with their fields, and the provider.
//
// Above the windows and the controls: the application object loads each
// window it creates through here, and nothing here is called back from them.
#pragma once

class QByteArray;
class TForm;

// Builds the components of a stored layout into `form`: creates each by its
// class name (owned by the window), sets its properties, links references
// and events by name once all exist, and fills the window's published
// fields. Raises Exception naming the unknown class, property, component or
// handler, or the malformed part, and then leaves the window without any of
// the layout's components.
void LoadLayout(TForm& form, const QByteArray& json);
