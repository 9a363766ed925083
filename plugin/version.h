// The module's version: shown in the information text and named by the release package.
#pragma once

#define POKORAN_VERSION "0.01"
