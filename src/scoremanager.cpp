#include "scoremanager.hpp"
