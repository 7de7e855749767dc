#include "audiomanager.hpp"
