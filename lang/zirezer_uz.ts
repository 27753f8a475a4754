<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>QObject</name>
    <message>
        <location filename="../gui/common/src/scpiidn.cpp" line="128"/>
        <source>%1, serial no. %2, firmware version %3</source>
        <translation>%1, Seriennr. %2, Firmwareversion %3</translation>
    </message>
</context>
</TS>
