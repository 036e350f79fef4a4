// The memory the dataset engine keeps of destroyed tables.
#pragma once

// The engine keeps the memory of a destroyed table (up to 256 MiB in all) for
// the tables made after it, so a table fetched again takes no fresh pages.
// This hands all of it back; open tables keep theirs. Loads the engine when
// no table has yet; raises Exception("Error loading dsengine") when it cannot.
void ReleaseEngineMemory();
