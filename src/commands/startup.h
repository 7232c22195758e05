#pragma once
// What a plugin process sets up before it reads its request: the standard
// descriptors, the watch on standard output, the flag sets' standard
// error, the colour decisions, the message catalogs and the texts computed
// once from them.

namespace commands {

void prepareProcess();

}  // namespace commands
