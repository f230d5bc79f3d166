// The renderer: path choice, PROGRAM_WALLPAPER and its helpers, the transform stack, quad drawing.
#include "src/glhelp.h"

#include <GL/glew.h>

#include <string>

#include "device/glsl.h"
#include "device/gl_error.h"
#include "foundation/log.h"
#include "src/globals.h"

// Set by InitRenderer from whether glCreateProgram is present and cleared by ResetRenderer; every
// drawing and transform call here reads it to choose between the GLSL program and the
// fixed-function pipeline.
bool g_hasShaders = false;
// Zero whenever no program exists; InitRenderer deletes any earlier program before it stores a new
// one.
uint32_t g_wallpaperProgram = 0;
// Model-view stack of the program path; it is null before InitRenderer and after ResetRenderer,
// and the transform calls then do nothing on that path.
std::unique_ptr<MatrixStack> g_modelViewStack;
// Written only by Ortho on the program path and all zero until then; it is sent as ProjMatrix and
// used by GetClipMatrix.
Matrix4 g_projectionMatrix = {};

// PROGRAM_WALLPAPER's sources are part of the program's interface: they are kept byte for
// byte, blanks before some line feeds included, and tests check their exact length.
const char kWallpaperVertexSource[] =
    "#version\t120\n"
    "\n"
    "attribute\tvec4\tVertex;\n"
    "attribute\tvec2\tTexCoord;\n"
    "uniform\tmat4\tModelViewMatrix, ProjMatrix;\n"
    "varying\tvec2\t_TexCoord;\n"
    "\n"
    "void main(){ \n"
    "\tgl_Position = ProjMatrix * ModelViewMatrix * Vertex; \n"
    "\t_TexCoord = TexCoord;\n"
    "}\n";

// The same scalar pow(1/(R·r² + G·g² + B·b² + 1), Power) is added to all four channels of the
// texel; for a black texel the sum is 0, so 1 is added whatever Power is.
const char kWallpaperFragmentSource[] =
    "#version\t120\n"
    "\n"
    "uniform\tfloat\t\tR, G, B, Power;\n"
    "uniform\tsampler2D\tSampler;\n"
    "varying\tvec2\t\t_TexCoord;\n"
    "\n"
    "void main(){\n"
    "\tvec4 col = texture2D(Sampler, _TexCoord); \n"
    "\tgl_FragColor = col + pow(1.0 / (R*col.r*col.r + G*col.g*col.g + B*col.b*col.b + 1.0), "
    "Power); \n"
    "}\n";

namespace {

const char* const kSource = "src/glhelp";
// Names the program in the shader and program info-log messages only.
const char* const kProgramName = "PROGRAM_WALLPAPER";

// The wall's sampling: the renderer's own state, written only through SetSmoothWall.
bool smoothWall_ = false;

// Compiles one stage; a failed compile is logged with the caller's line and the build goes on.
GLuint CompileShader(GLenum type, const char* source, int line)
{
    return CompileGlslShader(type, source,
                             [line](uint32_t shader) { LogShaderInfoLog(shader, line); });
}

// Looks the uniform up and, when the program has it, sets it with set(location) and checks
// for a GL error; a missing uniform is logged and skipped.
template <typename Set>
void SetUniform(GLuint program, const char* name, Set set)
{
    // Location -1 means the program has no active uniform by that name; because lookup happens at
    // every use, a missing uniform is logged once per draw.
    const GLint location = glGetUniformLocation(program, name);
    if (location == -1) {
        LogMessage(__LINE__, kSource, LOG_ERROR,
                   "glGetUniformLocation: '%s' is not found, or removed by compiler", name);
        return;
    }
    set(location);
    CHECK_GL_ERROR(kSource);
}

}  // namespace

void SetSmoothWall(bool smooth)
{
    // Takes effect at the next SetTileTextureParameters, which runs on every quad and tile drawn,
    // so textures made earlier pick up the new filter too.
    smoothWall_ = smooth;
}

bool SmoothWall()
{
    return smoothWall_;
}

void ResetRenderer()
{
    // glIsProgram is a loaded function pointer and is tested before the call; the program is made
    // not current before it is deleted.
    if (g_wallpaperProgram != 0 && glIsProgram && glIsProgram(g_wallpaperProgram)) {
        glUseProgram(0);
        glDeleteProgram(g_wallpaperProgram);
    }
    g_wallpaperProgram = 0;
    g_hasShaders = false;
    // With the stack gone and g_hasShaders false, the transform calls fall back to the
    // fixed-function matrices until InitRenderer runs again.
    g_modelViewStack.reset();
    g_projectionMatrix = {};
    SetSmoothWall(false);
}

void BeginPictureFrame()
{
    // Grey background with zero alpha; depth test, blending and culling are off, so quads drawn
    // later simply cover earlier ones.
    glClearColor(0.3f, 0.3f, 0.3f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    // Each frame starts from an identity model-view on whichever path is active.
    if (g_hasShaders)
        LoadIdentity();
    else
        glLoadIdentity();
}

// ---- the program ----

void InitRenderer()
{
    {
        // The device lock is held only while the driver is logged; the scope ends before any GL
        // setup.
        LockGuard deviceLock(g_deviceLock);
        if (g_device)
            g_device->LogDriverInfo();
    }
    // A null glCreateProgram means the driver offers no GLSL programs, and everything falls back
    // to the fixed-function path.
    g_hasShaders = glCreateProgram != nullptr;
    g_modelViewStack = std::make_unique<MatrixStack>();
    if (g_hasShaders) {
        // glIsProgram(0) is false, so the first initialisation deletes nothing.
        if (glIsProgram(g_wallpaperProgram))
            glDeleteProgram(g_wallpaperProgram);
        g_wallpaperProgram = CreateWallpaperProgram();
    } else {
        g_wallpaperProgram = 0;
    }
}

uint32_t CreateWallpaperProgram()
{
    CHECK_GL_ERROR(kSource);
    const GLuint vertexShader = CompileShader(GL_VERTEX_SHADER, kWallpaperVertexSource, __LINE__);
    CHECK_GL_ERROR(kSource);
    const GLuint fragmentShader =
        CompileShader(GL_FRAGMENT_SHADER, kWallpaperFragmentSource, __LINE__);
    CHECK_GL_ERROR(kSource);

    // The new program is linked and made current here; a failed link writes the program log, and
    // the program is still returned.
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    glUseProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_FALSE)
        LogProgramInfoLog(program);
    CHECK_GL_ERROR(kSource);

    // The shaders stay attached to the program until it is deleted.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return program;
}

void LogShaderInfoLog(uint32_t shader, int line)
{
    // Nothing is logged when the info log is empty; line is the compile site passed through
    // CompileShader, so the message points at the stage that failed.
    const std::string text = GlslShaderInfoLog(shader);
    if (!text.empty())
        LogMessage(line, kSource, LOG_ERROR, "glGetShaderInfoLog in '%s': %s", kProgramName,
                   text.c_str());
}

void LogProgramInfoLog(uint32_t program)
{
    const std::string text = GlslProgramInfoLog(program);
    if (!text.empty())
        LogMessage(__LINE__, kSource, LOG_ERROR, "glGetProgramInfoLog in '%s': %s",
                   kProgramName, text.c_str());
}

// ---- attributes and uniforms, looked up by name at every use ----

void SetVertexAttribArray(uint32_t program, const char* name, int components, int stride,
                          const void* data)
{
    // Returns before enabling anything when the attribute is not active in the program.
    const GLint location = glGetAttribLocation(program, name);
    if (location == -1) {
        LogMessage(__LINE__, kSource, LOG_ERROR,
                   "glGetAttribLocation: '%s' is not found, or removed by compiler", name);
        return;
    }
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttribPointer(static_cast<GLuint>(location), components, GL_FLOAT, GL_FALSE, stride,
                          data);
    CHECK_GL_ERROR(kSource);
}

void SetUniform1f(uint32_t program, const char* name, float value)
{
    SetUniform(program, name, [value](GLint location) { glUniform1f(location, value); });
}

void SetUniformMatrix4(uint32_t program, const char* name, const Matrix4& matrix)
{
    SetUniform(program, name, [&matrix](GLint location) {
        glUniformMatrix4fv(location, 1, GL_FALSE, matrix.m);
    });
}

void SetSamplerUniform(uint32_t program)
{
    // Unit 0 matches the glActiveTexture(GL_TEXTURE0) done before each texture is bound.
    SetUniform(program, "Sampler", [](GLint location) { glUniform1i(location, 0); });
}

// ---- matrices ----

Matrix4 IdentityMatrix()
{
    Matrix4 matrix = {};
    // Matrix4 is column-major in m[16], so the diagonal sits at indices 0, 5, 10 and 15.
    matrix.m[0] = matrix.m[5] = matrix.m[10] = matrix.m[15] = 1.0f;
    return matrix;
}

Matrix4 TranslationMatrix(float x, float y, float z)
{
    Matrix4 matrix = IdentityMatrix();
    // In column-major order the fourth column, m[12..14], carries the translation, as glTranslatef
    // builds it.
    matrix.m[12] = x;
    matrix.m[13] = y;
    matrix.m[14] = z;
    return matrix;
}

Matrix4 ScalingMatrix(float x, float y, float z)
{
    Matrix4 matrix = {};
    matrix.m[0] = x;
    matrix.m[5] = y;
    matrix.m[10] = z;
    matrix.m[15] = 1.0f;
    return matrix;
}

Matrix4 OrthoMatrix(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4 matrix = {};
    // For left 0, right 800: m[0] = 2/800 and m[12] = -800/800 = -1, so x = 0 maps to -1 and x =
    // 800 to +1.
    matrix.m[0] = 2.0f / (right - left);
    matrix.m[5] = 2.0f / (top - bottom);
    matrix.m[10] = -2.0f / (zFar - zNear);
    matrix.m[12] = -(right + left) / (right - left);
    matrix.m[13] = -(top + bottom) / (top - bottom);
    matrix.m[14] = -(zFar + zNear) / (zFar - zNear);
    matrix.m[15] = 1.0f;
    return matrix;
}

Matrix4 MultiplyMatrices(const Matrix4& a, const Matrix4& b)
{
    Matrix4 c = {};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Element at row i, column j (index 4j+i) is row i of a times column j of b; the
            // product applies b to a vertex first, then a.
            c.m[4 * j + i] = a.m[i] * b.m[4 * j] + a.m[4 + i] * b.m[4 * j + 1] +
                             a.m[8 + i] * b.m[4 * j + 2] + a.m[12 + i] * b.m[4 * j + 3];
        }
    }
    return c;
}

// ---- the transform stack ----

void LoadIdentity()
{
    if (!g_hasShaders) {
        glLoadIdentity();
        return;
    }
    if (!g_modelViewStack)
        return;
    // Replaces the top by popping it and pushing identity, so the depth stays the same when the
    // stack holds a top.
    g_modelViewStack->Pop();
    g_modelViewStack->Push(IdentityMatrix());
}

void PushMatrix()
{
    if (!g_hasShaders) {
        glPushMatrix();
        return;
    }
    if (!g_modelViewStack)
        return;
    // Later Translate and Scale change only this copy until PopMatrix restores the one below; an
    // empty stack starts from identity.
    const Matrix4 top = g_modelViewStack->Empty() ? IdentityMatrix() : g_modelViewStack->Top();
    g_modelViewStack->Push(top);
}

void PopMatrix()
{
    if (!g_hasShaders) {
        glPopMatrix();
        return;
    }
    if (g_modelViewStack)
        g_modelViewStack->Pop();
}

void MultMatrix(const Matrix4& matrix)
{
    if (!g_modelViewStack || g_modelViewStack->Empty())
        return;
    Matrix4& top = g_modelViewStack->Top();
    // The new matrix is multiplied on the right, so the latest call acts on vertices first:
    // Translate(10,0,0) then Scale(2,2,1) takes (1,0) to (2,0), then to (12,0).
    top = MultiplyMatrices(top, matrix);
}

void Translate(float x, float y, float z)
{
    if (g_hasShaders)
        MultMatrix(TranslationMatrix(x, y, z));
    else
        glTranslatef(x, y, z);
}

void Scale(float x, float y, float z)
{
    if (g_hasShaders)
        MultMatrix(ScalingMatrix(x, y, z));
    else
        glScalef(x, y, z);
}

void Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    // The program path replaces the projection outright, while glOrtho multiplies onto the GL
    // matrix of the current mode.
    if (g_hasShaders)
        g_projectionMatrix = OrthoMatrix(left, right, bottom, top, zNear, zFar);
    else
        glOrtho(left, right, bottom, top, zNear, zFar);
}

void GetModelViewMatrix(Matrix4* out)
{
    if (!out)
        return;
    *out = g_modelViewStack && !g_modelViewStack->Empty() ? g_modelViewStack->Top()
                                                          : IdentityMatrix();
}

Matrix4 GetClipMatrix()
{
    if (g_hasShaders) {
        Matrix4 modelView;
        GetModelViewMatrix(&modelView);
        return MultiplyMatrices(g_projectionMatrix, modelView);
    }
    Matrix4 projection = IdentityMatrix();
    Matrix4 modelView = IdentityMatrix();
    // GL returns its matrices column-major, the layout Matrix4 uses, so they multiply as on the
    // program path.
    glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView.m);
    return MultiplyMatrices(projection, modelView);
}

// ---- one textured quad ----

void SetTileTextureParameters()
{
    // Clamped: a scaled-down tile filtered at its edge must not take texels of its far side.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Linear filtering blends neighbouring texels when the wall is smooth; nearest keeps hard
    // pixel edges when magnified.
    const GLint filter = SmoothWall() ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

namespace {

void DrawQuadThroughProgram(GLuint texture, const float* positions,
                            const float* textureCoordinates)
{
    const GLuint program = g_wallpaperProgram;
    glUseProgram(program);
    CHECK_GL_ERROR(kSource);
    // A stride of 12 is three floats of 4 bytes, so the positions are tightly packed; TexCoord's 8
    // is two floats.
    SetVertexAttribArray(program, "Vertex", 3, 12, positions);
    SetUniform1f(program, "Power", g_power);
    SetUniform1f(program, "R", g_weightR);
    SetUniform1f(program, "G", g_weightG);
    SetUniform1f(program, "B", g_weightB);
    // The unit is chosen before the bind, and the parameters follow the bind because
    // glTexParameteri acts on the bound texture.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    SetTileTextureParameters();
    CHECK_GL_ERROR(kSource);
    SetVertexAttribArray(program, "TexCoord", 2, 8, textureCoordinates);
    SetSamplerUniform(program);
    Matrix4 modelView;
    GetModelViewMatrix(&modelView);
    SetUniformMatrix4(program, "ModelViewMatrix", modelView);
    SetUniformMatrix4(program, "ProjMatrix", g_projectionMatrix);
    // Four vertices as a strip make two triangles, 0-1-2 and 1-2-3.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    CHECK_GL_ERROR(kSource);
    // The program is unbound so later fixed-function calls are not run through it.
    glUseProgram(0);
}

void DrawQuadFixedFunction(GLuint texture, const float* positions,
                           const float* textureCoordinates)
{
    // Texturing and both client arrays are enabled for this quad only and disabled again after it;
    // a stride of 0 means tightly packed.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    SetTileTextureParameters();
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, textureCoordinates);
    glVertexPointer(3, GL_FLOAT, 0, positions);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    CHECK_GL_ERROR(kSource);
}

}  // namespace

void DrawTexturedQuad(uint32_t texture, const float* positions, const float* textureCoordinates)
{
    // The path is chosen anew on each call from g_hasShaders.
    if (g_hasShaders)
        DrawQuadThroughProgram(texture, positions, textureCoordinates);
    else
        DrawQuadFixedFunction(texture, positions, textureCoordinates);
}

// ---- many textured quads with the same vertices ----

CTileBatch::CTileBatch()
{
    // The batch sets up once what all tiles share; the program stays current until Finish, so
    // callers construct it, call SetVertices and Draw per tile, then Finish.
    if (g_hasShaders) {
        const GLuint program = g_wallpaperProgram;
        glUseProgram(program);
        // Enabled here (a missing name logged once), pointed at each tile's arrays in Draw.
        SetVertexAttribArray(program, "Vertex", 3, 12, nullptr);
        SetVertexAttribArray(program, "TexCoord", 2, 8, nullptr);
        // Locations are cached for SetVertices; a missing attribute keeps -1 and SetVertices then
        // skips it.
        vertexLocation_ = glGetAttribLocation(program, "Vertex");
        textureCoordinateLocation_ = glGetAttribLocation(program, "TexCoord");
        SetUniform1f(program, "Power", g_power);
        SetUniform1f(program, "R", g_weightR);
        SetUniform1f(program, "G", g_weightG);
        SetUniform1f(program, "B", g_weightB);
        glActiveTexture(GL_TEXTURE0);
        SetSamplerUniform(program);
        Matrix4 modelView;
        GetModelViewMatrix(&modelView);
        // The model-view is captured now, so transforms changed after construction do not reach
        // the tiles of this batch.
        SetUniformMatrix4(program, "ModelViewMatrix", modelView);
        SetUniformMatrix4(program, "ProjMatrix", g_projectionMatrix);
    } else {
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
    }
    CHECK_GL_ERROR(kSource);
}

void CTileBatch::SetVertices(const float* positions, const float* textureCoordinates)
{
    if (g_hasShaders) {
        if (vertexLocation_ != -1)
            glVertexAttribPointer(GLuint(vertexLocation_), 3, GL_FLOAT, GL_FALSE, 12, positions);
        if (textureCoordinateLocation_ != -1) {
            glVertexAttribPointer(GLuint(textureCoordinateLocation_), 2, GL_FLOAT, GL_FALSE, 8,
                                  textureCoordinates);
        }
    } else {
        glTexCoordPointer(2, GL_FLOAT, 0, textureCoordinates);
        glVertexPointer(3, GL_FLOAT, 0, positions);
    }
}

void CTileBatch::Draw(uint32_t texture, int firstVertex)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    // The filter follows SmoothWall(), which may have changed since the tile was made;
    // setting a parameter to the value it has costs the driver next to nothing.
    SetTileTextureParameters();
    // firstVertex picks four consecutive vertices of the arrays given to SetVertices: firstVertex
    // 8 draws vertices 8 to 11.
    glDrawArrays(GL_TRIANGLE_STRIP, firstVertex, 4);
}

void CTileBatch::Finish()
{
    // The program path only unbinds the program; the fixed path undoes the texturing and client
    // arrays the constructor enabled.
    if (g_hasShaders) {
        glUseProgram(0);
    } else {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
    }
    CHECK_GL_ERROR(kSource);
}
