#include "base/process.h"

int main() { base::exitProcess(0); }
