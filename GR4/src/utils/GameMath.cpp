#include "GR4/utils/GameMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "utils/HalfFloatPaths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define GR4_HALF_F16C 1
#endif

namespace vdl {
namespace GR4 {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

float Atan2f(float y, float x) { return Atan2AsFloat(double(y), double(x)); }

// The Taylor coefficients of atan at k / 64, k = 0 .. 64, in u = 64 d to u^7:
// each rounded to double from a 50-digit evaluation, then scaled by 64^-j
// (exactly). Over |u| <= 1/2 the series stays within 2^-53 of atan(k / 64 + d).
const double kAtanSixtyFourths[65][8] = {
    {0x0.0p+0, 0x1.0000000000000p-6, 0x0.0p+0, -0x1.5555555555555p-20, 0x0.0p+0, 0x1.999999999999ap-33, 0x0.0p+0, -0x1.2492492492492p-45},
    {0x1.fff555bbb729bp-7, 0x1.ffe001ffe0020p-7, -0x1.ffc005ff800a0p-19, -0x1.54d56953003c0p-20, 0x1.ff601bfc406dfp-31, 0x1.981a09849cb13p-33, -0x1.fed5a944d7f05p-43, -0x1.229338e29faefp-45},
    {0x1.ffd55bba97625p-6, 0x1.ff801ff801ff8p-7, -0x1.ff005fe009fd0p-18, -0x1.535694c03bea0p-20, 0x1.fd81bf106dd29p-30, 0x1.93a0945cb009fp-33, -0x1.fb5a9137ef3f6p-42, -0x1.1ca138b1f15e5p-45},
    {0x1.7fb818430da2ap-5, 0x1.fee0a1a513254p-7, -0x1.7e516b6f5fb61p-17, -0x1.50dba2b652209p-20, 0x1.7bce9d05eab95p-29, 0x1.8c3cce1b89dc7p-33, -0x1.7833cbf47e098p-41, -0x1.12dd7e8827ec8p-45},
    {0x1.ff55bb72cfdeap-5, 0x1.fe01fe01fe020p-7, -0x1.fc05f809f40dfp-17, -0x1.4d69303ba878bp-20, 0x1.f61bc46d4b167p-29, 0x1.82084cab634d0p-33, -0x1.eda84feb05beap-41, -0x1.057e3669247d6p-45},
    {0x1.3f59f0e7c559dp-4, 0x1.fce4da6ab93e9p-7, -0x1.3c2114d22b635p-16, -0x1.49059c4d74033p-20, 0x1.36662c0896a7cp-28, 0x1.75261a13a97a2p-33, -0x1.2e4315fdd1509p-40, -0x1.e99996e52db32p-46},
    {0x1.7ee182602f10fp-4, 0x1.fb8a096acfaccp-7, -0x1.7956846635c89p-16, -0x1.43b8f2037b997p-20, 0x1.6f8857900c4eep-28, 0x1.65c1f4409ba0ep-33, -0x1.61b651d176e0cp-40, -0x1.c24738ad65152p-46},
    {0x1.be39ebe6f07c3p-4, 0x1.f9f2893bb9192p-7, -0x1.b578772759741p-16, -0x1.3d8ccd45bbe91p-20, 0x1.a61404fa31d26p-28, 0x1.540f60668fd66p-33, -0x1.9092dcb2f6e8fp-40, -0x1.95d668d902073p-46},
    {0x1.fd5ba9aac2f6ep-4, 0x1.f81f81f81f820p-7, -0x1.f05e09d0dc11bp-16, -0x1.368c3aa76e1d7p-20, 0x1.d9b16b391c2e3p-28, 0x1.4048994488c86p-33, -0x1.ba55da98401c8p-40, -0x1.652e4e5127e64p-46},
    {0x1.1e1fafb043727p-3, 0x1.f612438a14f5ep-7, -0x1.14f0459d3fb7cp-15, -0x1.2ec3931219b34p-20, 0x1.0509268736312p-27, 0x1.2aad607eca5ecp-33, -0x1.de969e19fe31cp-40, -0x1.31455db6b9127p-46},
    {0x1.3d6eee8c6626cp-3, 0x1.f3cc435b0713cp-7, -0x1.30eddb7d169f0p-15, -0x1.264053fd62b3cp-20, 0x1.1b795e8e57ee3p-27, 0x1.1381bbe93b8e5p-33, -0x1.fd07f394e1bf7p-40, -0x1.f634c37bb5315p-47},
    {0x1.5c9811e3ec26ap-3, 0x1.f14f19cce28ebp-7, -0x1.4c16f42678d07p-15, -0x1.1d10f4fccc153p-20, 0x1.300cd74979f8cp-27, 0x1.f6194fbe70208p-34, -0x1.0abc54b1c266fp-39, -0x1.875b23b74e858p-47},
    {0x1.7b97b4bce5b02p-3, 0x1.ee9c7f8458e02p-7, -0x1.665c226d69eebp-15, -0x1.1344bb737e8f3p-20, 0x1.42aca8b929b0bp-27, 0x1.c32d8f683981cp-34, -0x1.13e9ad22d5eccp-39, -0x1.17f3ed35c8c33p-47},
    {0x1.9a6a8e96c8626p-3, 0x1.ebb64a8c932d7p-7, -0x1.7faf6f88295fep-15, -0x1.08eb8d3f5a07bp-20, 0x1.53479d6814372p-27, 0x1.8ed239c562d77p-34, -0x1.1a0ec2cdd89fdp-39, -0x1.53bd4fec9df82p-48},
    {0x1.b90d7529260a2p-3, 0x1.e89e6b5ccf172p-7, -0x1.980467f79bfd6p-15, -0x1.fc2b8650d32f4p-21, 0x1.61d22d625e475p-27, 0x1.599799e54f300p-34, -0x1.1d3b0365c2b85p-39, -0x1.f6cc90afb6b97p-50},
    {0x1.d77d5df205736p-3, 0x1.e556e9c86d7c6p-7, -0x1.af50242f10c89p-15, -0x1.e5a7f7b1596d9p-21, 0x1.6e466171949b1p-27, 0x1.2409fa3d6f244p-34, -0x1.1d8980dceacbfp-39, 0x1.3c3b6dc715080p-50},
    {0x1.f5b75f92c80ddp-3, 0x1.e1e1e1e1e1e1ep-7, -0x1.c5894d10d4986p-15, -0x1.ce6de0253d27ep-21, 0x1.78a3a08d88b02p-27, 0x1.dd5f26a622b44p-35, -0x1.1b1faecd7c4e0p-39, 0x1.0fc3e1fc8b549p-48},
    {0x1.09dc597d86362p-2, 0x1.de4180d8b5ae6p-7, -0x1.daa81c655a596p-15, -0x1.b69e91974fd6cp-21, 0x1.80ee69dcd2641p-27, 0x1.740d764b143bep-35, -0x1.162bf4b6b7330p-39, 0x1.c21477a20d203p-48},
    {0x1.18bf5a30bf178p-2, 0x1.da7801da7801ep-7, -0x1.eea659814cb11p-15, -0x1.9e5aef76f9fa1p-21, 0x1.872ffdf090624p-27, 0x1.0d08b83fe02bcp-35, -0x1.0ee4231b98637p-39, 0x1.320e65b309f28p-47},
    {0x1.278372057ef46p-2, 0x1.d687aafdfd5bap-7, -0x1.00bfa92db6fdbp-14, -0x1.85c325b640da2p-21, 0x1.8b75fa1da32d2p-27, 0x1.524adee810d60p-36, -0x1.0583d95a69deap-39, 0x1.7a3792b4d3decp-47},
    {0x1.362773707ebccp-2, 0x1.d272ca3fc5b1ap-7, -0x1.0997e8aec9d8ep-14, -0x1.6cf6666d5c0ffp-21, 0x1.8dd1e8f2617b5p-27, 0x1.2483b33966883p-37, -0x1.f495d2b05b16bp-40, 0x1.b9096074fdeafp-47},
    {0x1.44aa436c2af0ap-2, 0x1.ce3bb295c0773p-7, -0x1.11db08221a582p-14, -0x1.5412aeb9ef661p-21, 0x1.8e58cacc06b3ap-27, -0x1.25ff7cfe3f01ep-39, -0x1.daf789dae4b1cp-40, 0x1.ee3fb8e4e3e16p-47},
    {0x1.530ad9951cd4ap-2, 0x1.c9e4b91ff8d87p-7, -0x1.1988d432f5908p-14, -0x1.3b3493403e07cp-21, 0x1.8d22997d0e938p-27, -0x1.a3464c2fe9cdep-37, -0x1.beb3fefb6f244p-40, 0x1.0ce5a39e67c0bp-46},
    {0x1.614840309cfe2p-2, 0x1.c570327afd9ebp-7, -0x1.20a1c06000419p-14, -0x1.22771486ad2c8p-21, 0x1.8a49c9d027817p-27, -0x1.73831eaabcb23p-36, -0x1.a051d8c46fbcep-40, 0x1.1de669132e9ccp-46},
    {0x1.6f61941e4def1p-2, 0x1.c0e070381c0e0p-7, -0x1.2726dd135c174p-14, -0x1.09f37b38cc8cfp-21, 0x1.85eacd7da413cp-27, -0x1.04d6980fcc815p-35, -0x1.8054c1df326f9p-40, 0x1.2a47e082bda60p-46},
    {0x1.7d5604b63b3f7p-2, 0x1.bc37be7ec7a8dp-7, -0x1.2d19ccfbdd7fap-14, -0x1.e382786f8309bp-22, 0x1.802397e6de8dep-27, -0x1.49cf94f6d8017p-35, -0x1.5f3b3de917e27p-40, 0x1.324208e455cc2p-46},
    {0x1.8b24d394a1b25p-2, 0x1.b77861d9cdc98p-7, -0x1.327cb9d57b8f5p-14, -0x1.b3ebc8761b154p-22, 0x1.7913279f68c54p-27, -0x1.888285872d73cp-35, -0x1.3d7cd567be750p-40, 0x1.361c00a24fc71p-46},
    {0x1.98cd5454d6b18p-2, 0x1.b2a495323eb6ap-7, -0x1.375248cd58cc4p-14, -0x1.854a154d5f784p-22, 0x1.70d9167aa0c46p-27, -0x1.c0db0d0665a46p-35, -0x1.1b889b428e30dp-40, 0x1.3628d134448b0p-46},
    {0x1.a64eec3cc23fdp-2, 0x1.adbe87f94905ep-7, -0x1.3b9d8eab54af9p-14, -0x1.57c09645a7f9ep-22, 0x1.67953180938f2p-27, -0x1.f2d8bff0ea012p-35, -0x1.f388166c7250cp-41, 0x1.32c44c95ff694p-46},
    {0x1.b3a911da65c6cp-2, 0x1.a8c85c81a2254p-7, -0x1.3f6203e8218e0p-14, -0x1.2b6e8adb5f398p-22, 0x1.5d6719d9e25fcp-27, -0x1.0f46a19cc29a0p-34, -0x1.b1147c1a69750p-41, 0x1.2c5012c826e6bp-46},
    {0x1.c0db4c94ec9f0p-2, 0x1.a3c4268881898p-7, -0x1.42a378d38076dp-14, -0x1.006f45a36f1bdp-22, 0x1.526def7221a2ap-27, -0x1.220d267b0229ap-34, -0x1.7056dc74d0c66p-41, 0x1.2330d0ff472e2p-46},
    {0x1.cde53432c1351p-2, 0x1.9eb3e9edacaccp-7, -0x1.456609eaa285dp-14, -0x1.adb4828319af3p-23, 0x1.46c805c4ee7c2p-27, -0x1.31d7ca73bc33fp-34, -0x1.31d98b8a731f5p-41, 0x1.17cbc798f7481p-46},
    {0x1.dac670561bb4fp-2, 0x1.999999999999ap-7, -0x1.47ae147ae147bp-14, -0x1.5d867c3ece2a5p-23, 0x1.3a92a30553261p-27, -0x1.3ec460ed80a18p-34, -0x1.ec21b514d88d8p-42, 0x1.0a849f929a833p-46},
    {0x1.e77eb7f175a34p-2, 0x1.9477169044ba4p-7, -0x1.49802ba91fd89p-14, -0x1.1074cf33546d5p-23, 0x1.2de9c99222665p-27, -0x1.48f5afa031cb1p-34, -0x1.7ab74bc0c6420p-42, 0x1.f7772876d0f75p-47},
    {0x1.f40dd0b541418p-2, 0x1.8f4e2f2efd135p-7, -0x1.4ae10df24b2d1p-14, -0x1.8d31fd7365f3fp-24, 0x1.20e80b7567664p-27, -0x1.5092724d80dddp-34, -0x1.100881b0516abp-42, 0x1.d797e4a356567p-47},
    {0x1.0039c73c1a40cp-1, 0x1.8a209e931fcd3p-7, -0x1.4bd59b35ad2d8p-14, -0x1.000c36dc339efp-24, 0x1.13a667812ee2dp-27, -0x1.55c46b5955c9cp-34, -0x1.5906b0fd2b503p-43, 0x1.b615d577de2dap-47},
    {0x1.0657e94db30d0p-1, 0x1.84f00c2780614p-7, -0x1.4c62cb562c625p-14, -0x1.e6495b3a4bcb7p-26, 0x1.063c2f78c0dc4p-27, -0x1.58b78459eb443p-34, -0x1.41c831386e6b4p-44, 0x1.938d6944ff706p-47},
    {0x1.0c6145b5b43dap-1, 0x1.7fbe0b560d35cp-7, -0x1.4c8da57c2e1cbp-14, 0x1.8b34161c69f3cp-30, 0x1.f17ded351e8edp-28, -0x1.599900e77234cp-34, 0x1.006ef99f594eep-48, 0x1.708bf1a75a6ccp-47},
    {0x1.1255d9bfbd2a9p-1, 0x1.7a8c1b5b1ffa1p-7, -0x1.4c5b37fead5b8p-14, 0x1.fcb3101e4c970p-26, 0x1.d6850f983ecf1p-28, -0x1.5896c532f49b6p-34, 0x1.432e2eaefcf7fp-44, 0x1.4d8efe1db38f0p-47},
    {0x1.1835a88be7c13p-1, 0x1.755ba737d49cap-7, -0x1.4bd090f73c4b3p-14, 0x1.e2e4f8920477fp-25, 0x1.bbb1c53aaefa0p-28, -0x1.55deb13f5f619p-34, 0x1.2bf14e675741ep-43, 0x1.2b042a05e0ebfp-47},
    {0x1.1e00babdefeb4p-1, 0x1.702e05c0b8170p-7, -0x1.4af2b78215a76p-14, 0x1.5d0b7e9e4a9d0p-24, 0x1.a1247ca629942p-28, -0x1.519e1100385b4p-34, 0x1.a759232616ed8p-43, 0x1.09494cda1223ap-47},
    {0x1.23b71e2cc9e6ap-1, 0x1.6b0479c620595p-7, -0x1.49c6a5a920887p-14, 0x1.c20cfbb7e5931p-24, 0x1.86fa2451c4a5dp-28, -0x1.4c012120917dap-34, 0x1.0a1da6b9c3fadp-42, 0x1.d159f708543e5p-48},
    {0x1.2958e59308e31p-1, 0x1.65e032538713cp-7, -0x1.485142f6d4575p-14, 0x1.104979386fd1dp-23, 0x1.6d4c43fc6c180p-28, -0x1.4532a7ca4cfd0p-34, 0x1.3991d90eb1d30p-42, 0x1.92de946163051p-48},
    {0x1.2ee628406cbcap-1, 0x1.60c24b0350d38p-7, -0x1.46975fac420bdp-14, 0x1.3c5fad098b4eep-23, 0x1.54311d57c5b53p-28, -0x1.3d5ba071017e0p-34, 0x1.625b9f11b08a7p-42, 0x1.57857e25bbc6fp-48},
    {0x1.345f01cce37bbp-1, 0x1.5babcc647fa91p-7, -0x1.449db094286d0p-14, 0x1.655caac4cf102p-23, 0x1.3bbbd2933dd9cp-28, -0x1.34a2f9636afc9p-34, 0x1.84d71a2400f6fp-42, 0x1.1f9acfcc53cabp-48},
    {0x1.39c391cd4171ap-1, 0x1.569dac6feb417p-7, -0x1.4268cb6bde980p-14, 0x1.8b56386705749p-23, 0x1.23fc9171a8768p-28, -0x1.2b2d61b8904fdp-34, 0x1.a1677ca70ce88p-42, 0x1.d6a8162963581p-49},
    {0x1.3f13fb89e96f4p-1, 0x1.5198cf0ab6f99p-7, -0x1.3ffd23da059f4p-14, 0x1.ae63f4c5d36dcp-23, 0x1.0d00c1b178adap-28, -0x1.211d261093929p-34, 0x1.b874b30c5dd59p-42, 0x1.75a50b0b899edp-49},
    {0x1.445065b795b56p-1, 0x1.4c9e0693e0015p-7, -0x1.3d5f08ea521a8p-14, 0x1.ce9f01d4b9b62p-23, 0x1.eda66b5db8847p-29, -0x1.16921a92559e3p-34, 0x1.ca69513b2a17dp-42, 0x1.1c4bb355982b3p-49},
    {0x1.4978fa3269ee1p-1, 0x1.47ae147ae147bp-7, -0x1.3a92a30553261p-14, 0x1.ec21b514d88d8p-23, 0x1.c2f8b88dfb80cp-29, -0x1.0ba9908c71945p-34, 0x1.d7b0c3d79f13fp-42, 0x1.95393357dfc67p-50},
    {0x1.4e8de5bb6ec04p-1, 0x1.42c9a9dd8fdc1p-7, -0x1.379bf25adf97fp-14, 0x1.0383a724dbb01p-22, 0x1.9a04e646e65dfp-29, -0x1.007e562771c79p-34, 0x1.e0b5c37a45544p-42, 0x1.00fc754993092p-50},
    {0x1.538f57b89061fp-1, 0x1.3df1682b78014p-7, -0x1.347ecdb5be2e4p-14, 0x1.0fb5da3a11be4p-22, 0x1.72d3716778170p-29, -0x1.ea517d4cdbd49p-35, 0x1.e5e106bc61b6fp-42, 0x1.ee0afd0517524p-52},
    {0x1.587d81f732fbbp-1, 0x1.3925e1cd28c98p-7, -0x1.313ee1af2c622p-14, 0x1.1ab59c7f683c3p-22, 0x1.4d693a7039179p-29, -0x1.d37d6391400b3p-35, 0x1.e7982f2148a36p-42, 0x1.12956b6df63cap-56},
    {0x1.5d58987169b18p-1, 0x1.34679ace01346p-7, -0x1.2ddfb03913da2p-14, 0x1.2491307b46905p-22, 0x1.29c7e4b96b773p-29, -0x1.bca781f071f44p-35, 0x1.e63cec4b7b7c4p-42, -0x1.9529a125f35b0p-52},
    {0x1.6220d115d7b8ep-1, 0x1.2fb7098736048p-7, -0x1.2a64907603054p-14, 0x1.2d56da0cac592p-22, 0x1.07ee31fa53ce5p-29, -0x1.a5f2821eb5271p-35, 0x1.e22c508df7f4fp-42, -0x1.83dca107b528fp-51},
    {0x1.66d663923e087p-1, 0x1.2b14974aea886p-7, -0x1.26d0aed65571ep-14, 0x1.3514c8be1339fp-22, 0x1.cfb0b300f8f9bp-30, -0x1.8f7ccf34b004fp-35, 0x1.dbbe51bd3bde0p-42, -0x1.126379bf7dcebp-50},
    {0x1.6b798920b3d99p-1, 0x1.2680a10e5813ep-7, -0x1.23270d725fa1cp-14, 0x1.3bd904bf2f124p-22, 0x1.9300b53ea1533p-30, -0x1.7960d53a4e537p-35, 0x1.d345711f5f086p-42, -0x1.5776019baa1dap-50},
    {0x1.700a7c5784634p-1, 0x1.21fb78121fb78p-7, -0x1.1f6a8499e4889p-14, 0x1.41b15e5decb17p-22, 0x1.59bc940a374b5p-30, -0x1.63b54400d3c9ap-35, 0x1.c90e857717232p-42, -0x1.91f786bfa704ep-50},
    {0x1.748978fba8e0fp-1, 0x1.1d856287ffb8ap-7, -0x1.1b9dc39195240p-14, 0x1.46ab5fd4fa866p-22, 0x1.23d13384eda2cp-30, -0x1.4e8d53cff324cp-35, 0x1.bd60a25b0d0adp-42, -0x1.c2bb4e063d1e6p-50},
    {0x1.78f6bbd5d315ep-1, 0x1.191e9c35424cap-7, -0x1.17c35177d9a85p-14, 0x1.4ad44144fffaep-22, 0x1.e2516fb2b5523p-31, -0x1.39f90aa1cc641p-35, 0x1.b07d185304289p-42, -0x1.ea930756fd193p-50},
    {0x1.7d528289fa093p-1, 0x1.14c75711551bbp-7, -0x1.13dd8e4aa5095p-14, 0x1.4e38dead4c211p-22, 0x1.8355ff6b74576p-31, -0x1.260580de0faaap-35, 0x1.a29f8989371f0p-42, -0x1.052612b085d9ap-49},
    {0x1.819d0b7158a4dp-1, 0x1.107fbbe011080p-7, -0x1.0feeb40894fcdp-14, 0x1.50e5afb9125f7p-22, 0x1.2a7c2843ba55ap-31, -0x1.12bd24b4ae875p-35, 0x1.93fe0f3b1b1eep-42, -0x1.1156dd4c2083bp-49},
    {0x1.85d69576cc2c5p-1, 0x1.0c47eac74fadcp-7, -0x1.0bf8d7e8202a9p-14, 0x1.52e6c13725c73p-22, 0x1.af1a37d9c2711p-32, -0x1.0027fb643d11fp-35, 0x1.84c96c756b7d7p-42, -0x1.1a3b66c3ca3aep-49},
    {0x1.89ff5ff57f1f8p-1, 0x1.081ffbdf80108p-7, -0x1.07fdeba010928p-14, 0x1.5447b0136e69fp-22, 0x1.149fc55103947p-32, -0x1.dc97bfbe9a2eep-36, 0x1.752d4b08adda9p-42, -0x1.202e8b540d106p-49},
    {0x1.8e17aa99cc05ep-1, 0x1.0407ffbefe001p-7, -0x1.03ffbebd00209p-14, 0x1.5513a5aaf6d91p-22, 0x1.0a27fc6ac4038p-33, -0x1.ba597ccd6032ap-36, 0x1.65508002bb974p-42, -0x1.23860d2d1068bp-49},
    {0x1.921fb54442d18p-1, 0x1.0000000000000p-7, -0x1.0000000000000p-14, 0x1.5555555555555p-22, 0x0.0p+0, -0x1.999999999999ap-36, 0x1.5555555555555p-42, -0x1.2492492492492p-49},
};

// What the octant (steep, x < 0, y < 0) makes of the first-octant angle a:
// offset + sign a.
constexpr double kHalfPiDouble = 0x1.921fb54442d18p+0, kPiDouble = 0x1.921fb54442d18p+1;
const double kOctantOffset[8] = {0.0, kHalfPiDouble, kPiDouble, kHalfPiDouble,
                                 -0.0, -kHalfPiDouble, -kPiDouble, -kHalfPiDouble};
const double kOctantSign[8] = {1.0, -1.0, -1.0, 1.0, -1.0, 1.0, 1.0, -1.0};

}  // namespace

float Atan2AsFloat(double y, double x, double scale) {
    const double ay = std::fabs(y), ax = std::fabs(x);
    // Zeros, NaN, infinities and extreme magnitudes go to the library.
    if (!(ay >= 0x1p-300 && ay <= 0x1p300 && ax >= 0x1p-300 && ax <= 0x1p300)) {
        return float(scale * std::atan2(y, x));
    }
    // atan(t), t = min / max in (0, 1], from the series at the nearest k / 64;
    // u = 64 t - k is exact. One division and no branch on the octant: the
    // result's relative error stays below 2^-48.
    const double u64 = std::min(ay, ax) * 64.0 / std::max(ay, ax);
    const double rounded = u64 + 0x1.8p52;
    uint64_t roundedBits;
    std::memcpy(&roundedBits, &rounded, sizeof roundedBits);
    const double* a = kAtanSixtyFourths[roundedBits & 0x7Fu];
    const double u = u64 - (rounded - 0x1.8p52);
    const double u2 = u * u;
    const double low = (a[0] + a[1] * u) + (a[2] + a[3] * u) * u2;
    const double high = (a[4] + a[5] * u) + (a[6] + a[7] * u) * u2;
    const double first = low + high * (u2 * u2);
    const int octant = (ay > ax ? 1 : 0) + (x < 0.0 ? 2 : 0) + (y < 0.0 ? 4 : 0);
    const double r = kOctantOffset[octant] * scale + kOctantSign[octant] * scale * first;
    // The float rounding falls halfway where the 29 low mantissa bits are
    // 2^28. Farther than 2^16 double units from it (2^-37 of the value, against
    // the 2^-48 here and the library's unit), the library's result rounds to
    // the same float.
    uint64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    const uint64_t lowBits = bits & 0x1FFFFFFFu;
    const uint64_t fromHalf = lowBits > 0x10000000u ? lowBits - 0x10000000u : 0x10000000u - lowBits;
    const double magnitude = std::fabs(r);
    if (fromHalf > 0x10000u && magnitude >= 0x1p-120 && magnitude <= 0x1p120) {
        return float(r);
    }
    return float(scale * std::atan2(y, x));
}

namespace {

template <class To, class From>
To BitCast(From from) {
    static_assert(sizeof(To) == sizeof(From), "same size");
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// The match messages mix magnitudes, so both conversions select rather than
// branch: mispredicted branches would dominate their cost.
uint32_t HalfToFloatBits(uint32_t half) {
    const uint32_t magnitude = half & 0x7FFFu;
    // Exponent rebiased by +112, or to 255 for infinity.
    uint32_t bits = (magnitude << 13) + (magnitude >= 0x7C00u ? 0x70000000u : 0x38000000u);
    // Zero and subnormals: the mantissa x 2^-24, exact in float.
    bits = magnitude < 0x400u ? BitCast<uint32_t>(float(magnitude) * 5.9604645e-8f) : bits;
    return magnitude > 0x7C00u ? 0xFFC00000u : (bits | ((half & 0x8000u) << 16));
}

// Per sign and exponent field of a float (bits 31 to 23): the half's sign and
// exponent with every constant part of the mantissa (base), and how many low
// mantissa bits fall below the rounding bit (cut). With c = mantissa >> cut,
// (c + 1) >> 1 is the kept mantissa plus the rounding bit: rounding half away
// from zero on the magnitude; a carry raises the exponent, from 30 to
// infinity. A cut of 23 keeps nothing.
struct THalfTables {
    uint16_t base[512];
    uint8_t cut[512];

    constexpr THalfTables() : base(), cut() {
        for (int index = 0; index < 512; ++index) {
            const int sign = (index & 0x100) != 0 ? 0x8000 : 0;
            const int exponent = (index & 0xFF) - 112;
            const int shift = 14 - exponent;  // of the mantissa with its implicit bit, for a half subnormal
            int b = 0, c = 23;  // zero: float zeros and subnormals, halves too small
            if ((index & 0xFF) == 0) {
            } else if (exponent > 30) {  // overflow and infinity (NaN is picked out apart)
                b = 0x7C00;
            } else if (exponent >= 1) {
                b = exponent << 10;
                c = 12;
            } else if (shift <= 23) {  // half subnormal: the implicit bit's share is constant
                b = 0x800000 >> shift;
                c = shift - 1;
            } else if (shift == 24) {  // half the smallest subnormal or more: rounds up to it
                b = 1;
            }
            base[index] = uint16_t(b | sign);
            cut[index] = uint8_t(c);
        }
    }
};

constexpr THalfTables kHalfTables;

uint16_t FloatBitsToHalf(uint32_t bits) {
    const uint32_t index = bits >> 23;
    const uint32_t kept = (((bits & 0x7FFFFFu) >> kHalfTables.cut[index]) + 1u) >> 1;
    const bool isNaN = (bits & 0x7FFFFFFFu) > 0x7F800000u;
    return uint16_t(isNaN ? 0xFE00u : kHalfTables.base[index] + kept);
}

}  // namespace

float ClampAngle(float angle) {
    // fmod returns an argument below the modulus unchanged, so those skip it.
    float r = std::fabs(double(angle)) < double(kTwoPi) ? angle : float(std::fmod(double(angle), double(kTwoPi)));
    if (r > kPi) r -= kTwoPi;
    if (r < -kPi) r += kTwoPi;
    return r;
}

float DiffAngles(float a, float b) { return ClampAngle(b - a); }

float Quat2Yaw(const GQuat& q) {
    return Atan2f(2.0f * (q.x * q.y + q.z * q.w), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
}

float Quat2Pitch(const GQuat& q) {
    return Atan2f(2.0f * (q.x * q.x + q.z * q.z) - 1.0f, -2.0f * (q.x * q.w + q.y * q.z));
}

float Quat2Roll(const GQuat& q) { return std::asin(2.0f * (q.x * q.z - q.y * q.w)); }

void Euler_From_Quat(const GQuat& q, GVec3<float>& out) {
    out.x = Atan2f(2.0f * (q.y * q.z + q.x * q.w), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    out.y = std::asin(2.0f * (q.y * q.w - q.x * q.z));
    out.z = Atan2f(2.0f * (q.x * q.y + q.z * q.w), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
}

GQuat Yaw2Quat(float angle) {
    const float half = -angle / 2.0f;
    return GQuat(0.0f, 0.0f, -std::sin(half), std::cos(half));
}

GQuat Pitch2Quat(float angle) {
    const float half = angle / 2.0f;
    return GQuat(-std::sin(half), 0.0f, 0.0f, std::cos(half));
}

GQuat Roll2Quat(float angle) {
    const float half = angle / 2.0f;
    return GQuat(0.0f, -std::sin(half), 0.0f, std::cos(half));
}

GVec3<float> Yaw2Direction(float angle) { return GVec3<float>(std::sin(angle), -std::cos(angle), 0.0f); }

GVec3<float> Pitch2Direction(float angle) { return GVec3<float>(0.0f, -std::cos(angle), std::sin(angle)); }

float Direction2Yaw(const GVec3<float>& direction) { return Atan2f(direction.x, -direction.y); }

float ViewYaw2Heading(float yaw) { return ClampAngle(kPi - yaw); }

float Direction2Pitch(const GVec3<float>& direction) { return std::asin(direction.z); }

GVec3<float> Quat2Direction(const GQuat& q) {
    return GVec3<float>(-2.0f * (q.x * q.y - q.w * q.z), 2.0f * (q.x * q.x + q.z * q.z) - 1.0f,
                        -2.0f * (q.w * q.x + q.y * q.z));
}

GQuat Direction2Quat(const GVec3<float>& direction) {
    const float back = 1.0f - direction.y;
    const float n = std::sqrt(direction.x * direction.x + direction.z * direction.z + back * back);
    if (std::fabs(n) < 0.000001f) return GQuat(0.0f, 0.0f, 1.0f, 0.0f);
    return GQuat(-direction.z / n, 0.0f, direction.x / n, back / n);
}

GQuat Matrix2Quat(const GMat3x4<float>& matrix) { return GQuat::FromRotation(matrix); }

bool SameDirection(const GVec3<float>& a, const GVec3<float>& b, float angle) {
    return Dot(a, b) > std::cos(angle);
}

float ClosestPointInRay(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& p) {
    const GVec3<float> line = b - a;
    const float length2 = Dot(line, line);
    if (length2 == 0.0f) return 0.0f;
    return Dot(line, p - a) / length2;
}

#if defined(__SSE2__)
namespace {

// Eight halves at a time, bit for bit as HalfToFloatBits. The float's upper
// word is built from the half in 16-bit lanes, its lower word is the half's
// low three mantissa bits. A subnormal half gets the exponent of 2^-14 with
// its mantissa as the fraction, and 2^-14 is then subtracted, exactly; every
// other lane subtracts +0. A NaN lane is converted as +0, then given the
// sign word 0xFFC0.
void Half2FloatSse2(float* out, const uint16_t* in) {
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i magnitude = _mm_and_si128(half, _mm_set1_epi16(0x7FFF));
    const __m128i nan = _mm_cmpgt_epi16(magnitude, _mm_set1_epi16(0x7C00));
    const __m128i sign = _mm_or_si128(_mm_xor_si128(half, magnitude), _mm_and_si128(nan, _mm_set1_epi16(-64)));
    magnitude = _mm_andnot_si128(nan, magnitude);
    const __m128i infinity = _mm_cmpgt_epi16(magnitude, _mm_set1_epi16(0x7BFF));
    const __m128i subnormal = _mm_cmplt_epi16(magnitude, _mm_set1_epi16(0x0400));
    // Exponent offset 112, 224 for infinity, 113 for subnormals.
    const __m128i offset = _mm_and_si128(subnormal, _mm_set1_epi16(0x3880));
    const __m128i bias =
        _mm_max_epi16(offset, _mm_add_epi16(_mm_and_si128(infinity, _mm_set1_epi16(0x3800)), _mm_set1_epi16(0x3800)));
    const __m128i upper = _mm_add_epi16(_mm_srli_epi16(magnitude, 3), bias);
    const __m128i lower = _mm_slli_epi16(magnitude, 13);
    const __m128i zero = _mm_setzero_si128();
    const __m128 low = _mm_sub_ps(_mm_castsi128_ps(_mm_unpacklo_epi16(lower, upper)),
                                  _mm_castsi128_ps(_mm_unpacklo_epi16(zero, offset)));
    const __m128 high = _mm_sub_ps(_mm_castsi128_ps(_mm_unpackhi_epi16(lower, upper)),
                                   _mm_castsi128_ps(_mm_unpackhi_epi16(zero, offset)));
    _mm_storeu_ps(out, _mm_or_ps(low, _mm_castsi128_ps(_mm_unpacklo_epi16(zero, sign))));
    _mm_storeu_ps(out + 4, _mm_or_ps(high, _mm_castsi128_ps(_mm_unpackhi_epi16(zero, sign))));
}

// Four floats' magnitudes to half magnitudes, as wide words, rounding half
// away from zero like FloatBitsToHalf: c is the kept mantissa and the
// rounding bit, (c + 1) >> 1 the rounded half. Half normals and above: c is
// the rebiased magnitude >> 12. Below (float exponent field under 113): c is
// the magnitude x 2^25 truncated, exact in float. Overflow leaves words above
// 0x7C00.
__m128i HalfMagnitudesSse2(__m128i magnitude) {
    const __m128i small = _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x38800000));
    const __m128i normal = _mm_sub_epi32(_mm_srli_epi32(magnitude, 12), _mm_set1_epi32(112 << 11));
    const __m128 scaled = _mm_mul_ps(_mm_castsi128_ps(_mm_and_si128(magnitude, small)), _mm_set1_ps(33554432.0f));
    const __m128i kept = _mm_or_si128(_mm_cvttps_epi32(scaled), _mm_andnot_si128(small, normal));
    return _mm_srli_epi32(_mm_add_epi32(kept, _mm_set1_epi32(1)), 1);
}

// Eight floats at a time, bit for bit as FloatBitsToHalf: signed saturation
// then a minimum with 0x7C00 turns overflow into infinity; NaN lanes become
// 0xFE00 whatever their sign.
void Float2HalfSse2(uint16_t* out, const float* in) {
    const __m128i a = _mm_castps_si128(_mm_loadu_ps(in));
    const __m128i b = _mm_castps_si128(_mm_loadu_ps(in + 4));
    const __m128i magnitudeMask = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i magnitudeA = _mm_and_si128(a, magnitudeMask);
    const __m128i magnitudeB = _mm_and_si128(b, magnitudeMask);
    const __m128i infinity = _mm_set1_epi32(0x7F800000);
    const __m128i nan = _mm_packs_epi32(_mm_cmpgt_epi32(magnitudeA, infinity), _mm_cmpgt_epi32(magnitudeB, infinity));
    __m128i half = _mm_packs_epi32(HalfMagnitudesSse2(magnitudeA), HalfMagnitudesSse2(magnitudeB));
    half = _mm_min_epi16(half, _mm_set1_epi16(0x7C00));
    const __m128i sign = _mm_and_si128(_mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)),
                                       _mm_set1_epi16(-0x8000));
    half = _mm_or_si128(_mm_or_si128(half, sign), _mm_and_si128(nan, _mm_set1_epi16(-0x200)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), half);
}

}  // namespace
#endif

#if defined(GR4_HALF_F16C)
namespace {

// Eight halves a step with the processor's conversion, which is exact for
// every half but keeps a NaN's sign and payload: NaN lanes are given the
// bits 0xFFC00000. Returns how many values it converted. Both paths select
// with and/andnot/or: GCC 12 turns a blendv on a compare into branches.
__attribute__((target("avx,f16c"))) uint32_t Half2FloatF16c(float* out, const uint16_t* in, uint32_t count) {
    const __m256 nanBits = _mm256_castsi256_ps(_mm256_set1_epi32(int(0xFFC00000u)));
    uint32_t i = 0;
    for (; count - i >= 8; i += 8) {
        const __m256 value = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        const __m256 nan = _mm256_cmp_ps(value, value, _CMP_UNORD_Q);
        _mm256_storeu_ps(out + i, _mm256_or_ps(_mm256_andnot_ps(nan, value), _mm256_and_ps(nan, nanBits)));
    }
    return i;
}

// Eight floats a step with the processor's conversion, which rounds to
// nearest even. Setting the lowest mantissa bit of every finite float turns
// that into rounding half away from zero: at least 13 bits are dropped, so
// an exact tie becomes just above half way and nothing else crosses it (a
// zero or float subnormal still gives a signed zero). Infinities are kept as
// they are, and NaN lanes become the float 0xFFC00000, which converts to
// 0xFE00. Overflow gives infinity as in the one-value code.
__attribute__((target("avx,f16c"))) uint32_t Float2HalfF16c(uint16_t* out, const float* in, uint32_t count) {
    const __m256 magnitudeMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 infinity = _mm256_castsi256_ps(_mm256_set1_epi32(0x7F800000));
    const __m256 lowestBit = _mm256_castsi256_ps(_mm256_set1_epi32(1));
    const __m256 nanBits = _mm256_castsi256_ps(_mm256_set1_epi32(int(0xFFC00000u)));
    uint32_t i = 0;
    for (; count - i >= 8; i += 8) {
        const __m256 value = _mm256_loadu_ps(in + i);
        const __m256 finite = _mm256_cmp_ps(_mm256_and_ps(value, magnitudeMask), infinity, _CMP_LT_OQ);
        const __m256 sticky = _mm256_or_ps(value, _mm256_and_ps(finite, lowestBit));
        const __m256 nan = _mm256_cmp_ps(value, value, _CMP_UNORD_Q);
        const __m256 fixed = _mm256_or_ps(_mm256_andnot_ps(nan, sticky), _mm256_and_ps(nan, nanBits));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvtps_ph(fixed, _MM_FROUND_TO_NEAREST_INT));
    }
    return i;
}

// F16C's instructions are VEX encoded: they need AVX and the system to keep
// the AVX register state too (XCR0's SSE and AVX bits).
bool HasF16c() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const unsigned need = bit_OSXSAVE | bit_AVX | bit_F16C;
    if ((c & need) != need) return false;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6u) == 6u;
}

}  // namespace
#endif

namespace {

// 0 until the first conversion picks the best path, then 1 + THalfPath.
std::atomic<int> sHalfPath{0};

THalfPath CurrentHalfPath() {
    int path = sHalfPath.load(std::memory_order_relaxed);
    if (__builtin_expect(path == 0, 0)) {
        path = 1 + int(BestHalfPath());
        sHalfPath.store(path, std::memory_order_relaxed);
    }
    return THalfPath(path - 1);
}

}  // namespace

THalfPath BestHalfPath() {
#if defined(GR4_HALF_F16C)
    if (HasF16c()) return THalfPath::kF16c;
#endif
    return THalfPath::kBaseline;
}

bool UseHalfPath(THalfPath path) {
    if (path == THalfPath::kF16c && BestHalfPath() != THalfPath::kF16c) return false;
    sHalfPath.store(1 + int(path), std::memory_order_relaxed);
    return true;
}

void Half2Float(float* out, const uint16_t* in, uint32_t count) {
    if (out == nullptr || in == nullptr) return;
    uint32_t i = 0;
    if (count >= 8) {
#if defined(GR4_HALF_F16C)
        if (CurrentHalfPath() == THalfPath::kF16c) i = Half2FloatF16c(out, in, count);
#endif
#if defined(__SSE2__)
        for (; count - i >= 8; i += 8) Half2FloatSse2(out + i, in + i);
#endif
    }
    for (; i < count; ++i) out[i] = BitCast<float>(HalfToFloatBits(in[i]));
}

void Float2Half(uint16_t* out, const float* in, uint32_t count) {
    if (out == nullptr || in == nullptr) return;
    uint32_t i = 0;
    if (count >= 8) {
#if defined(GR4_HALF_F16C)
        if (CurrentHalfPath() == THalfPath::kF16c) i = Float2HalfF16c(out, in, count);
#endif
#if defined(__SSE2__)
        for (; count - i >= 8; i += 8) Float2HalfSse2(out + i, in + i);
#endif
    }
    for (; i < count; ++i) out[i] = FloatBitsToHalf(BitCast<uint32_t>(in[i]));
}

}  // namespace GR4
}  // namespace vdl
