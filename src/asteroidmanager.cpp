#include "asteroidmanager.hpp"
