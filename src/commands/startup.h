#pragma once
// What a plugin process sets up before it reads its request: the standard
// descriptors, the token filter on the standard streams, the colour
// decisions, the message catalogs and the texts computed once from them.

namespace commands {

void prepareProcess();

}  // namespace commands
