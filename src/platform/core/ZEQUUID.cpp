/*
 * Makes random identifiers with Qt, without the braces QUuid normally prints.
 */
#include "ZEQUUID.h"

#include <QUuid>

std::string ZEQUUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}
