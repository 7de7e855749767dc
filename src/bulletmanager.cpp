#include "bulletmanager.hpp"
