// The process entry.
#include "shell/run.h"

int main() { lindevaart::shell::run(); }
