#include "menumanager.hpp"
