#include "app/Application.h"
#include "common/Constants.h"

int main(int argc, char** argv) { return zv::RunApplication(argc, argv, zv::kStreamPort); }
