#include "fontmanager.hpp"
