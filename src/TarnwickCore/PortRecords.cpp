#include "PortRecords.h"
