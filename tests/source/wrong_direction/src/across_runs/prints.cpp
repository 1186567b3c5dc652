#include "across_runs/prints.h"

#include "app/usage.h"
